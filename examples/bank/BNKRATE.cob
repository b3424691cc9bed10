>>SOURCE FORMAT FREE
*> BNKRATE: the yearly interest rate of a posting, by account type.
identification division.
program-id. BNKRATE.
data division.
linkage section.
01 lk-posting pic x(100).
01 lk-rate    pic s9(3)v9(4) comp-3.
procedure division using lk-posting lk-rate.
    evaluate lk-posting(1:1)
        when "S" move 0.0125 to lk-rate    *> savings
        when "C" move 0.0010 to lk-rate    *> current account
        when other move -1 to lk-rate      *> BNKPOST abends on it
    end-evaluate
    goback.
end program BNKRATE.
