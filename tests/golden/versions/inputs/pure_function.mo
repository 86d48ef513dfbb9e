pure function f end f;
