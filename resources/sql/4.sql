-- Version 4 to 5: file checksums, the editor's comment and the saved chapter
-- positions of multi-chapter stories.
ALTER TABLE SONG ADD COLUMN md5hash TEXT;
ALTER TABLE SONG ADD COLUMN editor_comment TEXT;
ALTER TABLE CHAPTER ADD COLUMN md5hash TEXT;
CREATE TABLE IF NOT EXISTS SONGPLAYPROGRESS (audio_id BIGINT PRIMARY KEY, chapter_index INTEGER, progress real);
UPDATE DBCONFIG SET version = 5;
