identification division.
program-id. wordcol.
procedure division.
  call "SUBC".
