within .P;
