       01  :TAG:-PGM  PIC X(8) VALUE 'SUBA'.
