// placeholder until the plotter spine lands
