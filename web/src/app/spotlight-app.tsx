import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

function SpotlightApp() {
  return <main>Command Palette</main>;
}

export function mount(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <SpotlightApp />
    </StrictMode>,
  );
}
