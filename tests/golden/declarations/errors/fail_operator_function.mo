operator function f end f;
