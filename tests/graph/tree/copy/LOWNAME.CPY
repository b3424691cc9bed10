       01  LOW-PGM    PIC X(8) VALUE 'SUBC'.
