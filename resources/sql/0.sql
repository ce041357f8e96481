-- A store without a recorded version: either a file made before the version
-- was kept, or a new file whose tables could not be created. Brings it to the
-- version 1 layout without touching anything that is already there.
CREATE TABLE IF NOT EXISTS SCENE (scene_id TEXT, scene_name TEXT, scene_icon TEXT, is_custom_scene Integer DEFAULT (0), PRIMARY KEY(scene_id));
CREATE TABLE IF NOT EXISTS FOLDER (folder_id INTEGER, folder_name TEXT, folder_time_tag INT UNSIGNED, folder_count INTEGER, auto_syn INTEGER DEFAULT (0), create_time INT UNSIGNED DEFAULT (0), list_order INTEGER DEFAULT (0), PRIMARY KEY(folder_id));
CREATE TABLE IF NOT EXISTS FOLDERSONG (folder_id INTEGER, id BIGINT, type INTEGER, add_time INT UNSIGNED, op_type INTEGER DEFAULT (0), need_syn INTEGER DEFAULT (0), list_order INTEGER DEFAULT (0), PRIMARY KEY(folder_id, id, type));
CREATE TABLE IF NOT EXISTS SONG (id BIGINT, type INTEGER, name TEXT, name_index TEXT, author TEXT, author_index TEXT, author_id INTEGER, album TEXT, album_index TEXT, lyrics TEXT, taxonomy TEXT, face_url TEXT, play_url TEXT, down_url TEXT, file_url TEXT, html_url TEXT, filesize INTEGER DEFAULT (-1), filesize_label TEXT, time TEXT, age INTEGER, age_label TEXT, price REAL, price_label TEXT, rank TEXT, rank_count INTEGER DEFAULT 0, err INTEGER DEFAULT 0, description TEXT, PRIMARY KEY(id));
CREATE TABLE IF NOT EXISTS DBCONFIG (version INTEGER);
INSERT OR IGNORE INTO FOLDER (folder_id, folder_name, folder_time_tag, folder_count, auto_syn, create_time) SELECT 0, '本地', 0, 0, 0, 0 UNION ALL SELECT -1, '已缓存', 0, 0, 0, 0 UNION ALL SELECT -2, '缓存中', 0, 0, 0, 0 UNION ALL SELECT -3, '最近播放', 0, 0, 0, 0 UNION ALL SELECT -4, '最近加入', 0, 0, 0, 0;
INSERT INTO DBCONFIG (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM DBCONFIG);
