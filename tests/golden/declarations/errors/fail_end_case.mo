model M end m;
