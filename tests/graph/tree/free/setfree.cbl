      $SET SOURCEFORMAT"FREE"
program-id. setfree.
procedure division.
call "SUBA".
>> SOURCE FORMAT IS FIXED
      * Fixed format again from here.
           CALL 'SUBB'.
