type T = input Real[3](unit = "m") "doc";
