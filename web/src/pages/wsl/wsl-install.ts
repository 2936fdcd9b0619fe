// The own engine's installation as the setup dialog runs it: the distribution's import
// when it is missing, the engine's set-up with its messages, then the dialog's completion
// (starting the engine). Every step prints one line to the installation log.
import { getErrorMessage } from "../../commands/errors";
import type { SetupMessage } from "../../commands/wsl";
import { colourLine, GREEN, RED } from "../../components/terminal-view";

export interface InstallSteps {
  importDistro(): Promise<string>;
  setupDockerEngine(onMessage: (m: SetupMessage) => void): Promise<unknown>;
  /** Starts the engine and moves the dialog on; throws when the engine does not start. */
  complete(): Promise<void>;
}

/** Runs the installation; false after a failure, which the log then ends with. */
export async function runInstall(
  distroExists: boolean,
  steps: InstallSteps,
  print: (line: string) => void,
  t: (key: string) => string,
): Promise<boolean> {
  try {
    if (!distroExists) {
      print("Importing Alpine Linux distro...");
      print(await steps.importDistro());
    }
    print("Setting up Docker Engine...");
    await steps.setupDockerEngine((m) => print(m.isError ? colourLine(m.message, RED) : m.message));
    print("");
    print(colourLine(t("wsl.installSuccess"), GREEN));
    print(t("wsl.startingDockerd"));
    await steps.complete();
    return true;
  } catch (error) {
    print(colourLine(`${t("wsl.installFailed")}: ${getErrorMessage(error)}`, RED));
    return false;
  }
}

/** The start-up check's verdict on a detection: whether the own engine still needs setting up. */
export function needsSetup(detected: { wslInstalled: boolean; vmPlatformEnabled: boolean; distroExists: boolean } | null): boolean {
  return !detected || !detected.wslInstalled || !detected.vmPlatformEnabled || !detected.distroExists;
}
