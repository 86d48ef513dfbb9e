function g = der(f, x, y);
