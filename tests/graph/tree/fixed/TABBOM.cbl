	IDENTIFICATION DIVISION.
	PROGRAM-ID. TABBOM.
	*> A byte order mark, then tabs: a tab then text starts in column 9.
	PROCEDURE DIVISION.
	    CALL 'SUBA'.
      *	CALL 'NOTME'.
	COPY FREECPY.
	CALL	'SUBB'.
	    GOBACK.
