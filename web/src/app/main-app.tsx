import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke } from "../bridge";

function MainApp() {
  const [version, setVersion] = useState<string>();

  useEffect(() => {
    invoke<string>("plugin:app|version").then(setVersion, () => {});
  }, []);

  return (
    <main>
      <h1>Tarnowick</h1>
      {version && <p>{version}</p>}
    </main>
  );
}

export function mount(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <MainApp />
    </StrictMode>,
  );
}
