       01  IGNORED PIC X.
