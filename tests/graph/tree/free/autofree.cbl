*> No directive: "*>" in column 1 of the first line makes it free.
identification division.
program-id. autofree.
procedure division.
call "SUBC".
goback.
