model B
end C;
