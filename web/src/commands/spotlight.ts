import { invoke } from "./call";

export const spotlightCommands = {
  /** Shows the main window at the route (its layout carries out the route's query) and hides the palette. */
  navigateMainWindow: (route: string) => invoke("navigate_main_window", { route }),
  /** Moves the palette window with the pointer until the button is released. */
  startSpotlightDrag: (x: number, y: number) => invoke("start_spotlight_drag", { x, y }),
};
