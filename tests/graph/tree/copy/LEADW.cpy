       01  PRE-PGM    PIC X(8) VALUE 'SUBA'.
       01  WS-Q-X     PIC X(8) VALUE 'SUBB'.
