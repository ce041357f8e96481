-- Version 2 to 3: chapter counts and the download, text and original flags of
-- a story; the scene's head image.
ALTER TABLE SONG ADD COLUMN chapter_number TEXT;
ALTER TABLE SONG ADD COLUMN disallow_download Integer DEFAULT 0;
ALTER TABLE SONG ADD COLUMN has_lyrics Integer DEFAULT 0;
ALTER TABLE SONG ADD COLUMN is_original Integer DEFAULT 0;
ALTER TABLE SCENE ADD COLUMN scene_head_image TEXT;
UPDATE DBCONFIG SET version = 3;
