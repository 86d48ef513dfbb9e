model M end;
