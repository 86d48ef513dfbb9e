operator function f end f;
operator O end O;
expandable connector C end C;
