-- Version 3 to 4: multi-chapter stories and their chapter table.
ALTER TABLE SONG ADD COLUMN is_multichapter Integer DEFAULT 0;
ALTER TABLE SONG ADD COLUMN audio_id BIGINT DEFAULT 0;
ALTER TABLE SONG ADD COLUMN diggup_times INTEGER DEFAULT 0;
CREATE TABLE CHAPTER (id BIGINT, audio_id BIGINT DEFAULT 0, name TEXT, name_index TEXT, author TEXT, author_index TEXT, author_id INTEGER, album TEXT, album_index TEXT, lyrics TEXT, face_url TEXT, play_url TEXT, down_url TEXT, file_url TEXT, html_url TEXT, filesize INTEGER DEFAULT (-1), filesize_label TEXT, time TEXT, price REAL, price_label TEXT, err INTEGER DEFAULT 0, chapter_number TEXT, disallow_download Integer DEFAULT 0, has_lyrics Integer DEFAULT 0, is_original Integer DEFAULT 0, isFree Integer DEFAULT 1, chapter_index Integer, PRIMARY KEY(id));
UPDATE DBCONFIG SET version = 4;
