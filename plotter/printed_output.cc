// placeholder until the number text lands
