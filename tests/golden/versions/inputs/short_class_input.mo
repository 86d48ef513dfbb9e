type T = input Real;
