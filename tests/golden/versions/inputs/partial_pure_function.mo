partial pure function h end h;
