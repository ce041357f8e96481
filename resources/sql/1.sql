-- Version 1 to 2: scenes remember whether their stories are stored on the
-- device, and the feedback chat moves into this store.
ALTER TABLE SCENE ADD COLUMN is_local Integer DEFAULT (0);
CREATE TABLE GUESTBOOK (id INTEGER PRIMARY KEY, guestbook VARCHAR, in_or_out INTEGER, content VARCHAR, user_id VARCHAR, reply_id VARCHAR, file_type VARCHAR, file_url VARCHAR, send_status VARCHAR, is_new SMALLINT, create_time_stamp VARCHAR);
UPDATE DBCONFIG SET version = 2;
