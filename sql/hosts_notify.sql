-- Notifies hostsync's watchers (hostsync --watch) on the channel
-- hosts_changed after every statement that changes the table "hosts".
-- Applied by the maintenance user with `hostsync --install-notify`; running
-- it again replaces the function and the trigger.
SET client_min_messages = warning;
CREATE OR REPLACE FUNCTION hosts_notify_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('hosts_changed', '');
  RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS hosts_notify_changed ON hosts;
CREATE TRIGGER hosts_notify_changed
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON hosts
  FOR EACH STATEMENT EXECUTE FUNCTION hosts_notify_changed();
