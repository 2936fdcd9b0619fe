import { invoke } from "./call";

export const stateCommands = {
  checkDockerCliInstalled: () => invoke("check_docker_cli_installed"),
  pingHost: (address: string) => invoke("ping_host", { address }),
};
