/* File-transfer database (lmfileman.fdb): carries a file between this
   computer and the database server as a BLOB when the server's disks cannot
   be reached otherwise (backup and restore through a remote server).
   Applied with isql-fb to an empty database whose default character set is
   SJIS_0208; no CREATE DATABASE or CONNECT here. The two functions live in
   libkorvel_udr.so (database/udr/), which the engine loads while this script
   runs. */

CREATE TABLE FILETRANS (
  CONTENT_ID VARCHAR(40) CHARACTER SET ASCII NOT NULL,
  CONTENT    BLOB SUB_TYPE BINARY,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);

COMMIT;

/* The bytes of a file on the server; an empty BLOB when it cannot be read. */
CREATE FUNCTION SP_FILETOBLOB (
  FILEPATH VARCHAR(1024) CHARACTER SET SJIS_0208)
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'korvel_udr!sp_filetoblob' ENGINE UDR;

/* Writes CONTENT to a file on the server, whole or not at all (a temporary
   file beside the target replaces it at the end); 1 on success, 0 when the
   path is refused or the file cannot be written. */
CREATE FUNCTION SP_BLOBTOFILE (
  FILEPATH VARCHAR(1024) CHARACTER SET SJIS_0208,
  CONTENT  BLOB SUB_TYPE BINARY)
RETURNS INTEGER
EXTERNAL NAME 'korvel_udr!sp_blobtofile' ENGINE UDR;

COMMIT;
