pure model M end M;
