// procrun: runs expressions and procedure files of the language.
int main() { return 0; }
