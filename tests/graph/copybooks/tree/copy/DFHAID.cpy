       01  DFHAID.
           05  DFHENTER PIC X.
