type E = enumeration();
