       IDENTIFICATION DIVISION.
       PROGRAM-ID. SUBC.
       PROCEDURE DIVISION.
      * CALL 'COMMENTED' ON A COMMENT LINE
      D    CALL 'DEBUGPGM'.
           CALL 'SUBA'. *> CALL 'INCOMMENT'
           CALL                                                      'SU
      -    'BA'.
           GOBACK.                                                      CALL 'X'
