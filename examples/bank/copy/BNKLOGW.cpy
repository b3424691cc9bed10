      * The log fields of a program; :SRC: names the program's area.
       01  :SRC:-LOG-PGM           PIC X(8) VALUE 'BNKLOG'.
       01  :SRC:-LOG-TEXT          PIC X(40).
