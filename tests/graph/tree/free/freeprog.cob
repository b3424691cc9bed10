>>SOURCE FORMAT IS FREE
*> A free-format program: any column, lines of any length.
identification division.
program-id. freeprog.
data division.
working-storage section.
01 next-pgm pic x(8).
procedure division.
    move "SUBB" to next-pgm
    call next-pgm
    call *> the target stands on the next line
        "SUBA"
>>D call "DEBUGFREE"
    display "call SUBC" *> call 'SUBC'
    goback.
end program freeprog.
