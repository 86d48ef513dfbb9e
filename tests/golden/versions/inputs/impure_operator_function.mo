encapsulated impure operator function g end g;
