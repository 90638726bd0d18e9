// hostsync: keeps the workstation's hosts file in step with the database.
int main() { return 0; }
