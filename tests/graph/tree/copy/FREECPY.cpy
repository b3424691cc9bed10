*> A copybook in free format, with no directive: its own text says so.
CALL 'FREECALL' USING WS-A.
    CALL
  'FREENEXT'.
