       01  PRE-PGM    PIC A(8) VALUE 'SUBA'.
       01  WS-Q-X     PIC A(8) VALUE 'SUBB'.
