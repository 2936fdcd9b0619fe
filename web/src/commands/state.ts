import { invoke } from "./call";

export const stateCommands = {
  checkDockerCliInstalled: () => invoke<boolean>("check_docker_cli_installed"),
  pingHost: (address: string) => invoke<number>("ping_host", { address }),
};
