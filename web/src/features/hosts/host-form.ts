// The fields of the host dialog and their rules.
import type { RuntimePreference } from "../../commands/runtime";
import { DEFAULT_SOCKET_PATH } from "../../db/host-service";

export interface HostForm {
  username: string;
  address: string;
  port: number;
  authMode: "password" | "key";
  password: string;
  sshKey: string;
  runtimePreference: RuntimePreference;
  socketPath: string;
}

export const NEW_HOST_FORM: HostForm = {
  username: "root",
  address: "",
  port: 22,
  authMode: "password",
  password: "",
  sshKey: "",
  runtimePreference: "auto",
  socketPath: DEFAULT_SOCKET_PATH,
};

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;
const DOMAIN = /^[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(?:\.[a-zA-Z]{2,})+$/;

export function isHostAddress(address: string): boolean {
  const ip = IPV4.exec(address);
  if (ip) return ip.slice(1).every((n) => Number(n) <= 255);
  return DOMAIN.test(address);
}

export type HostFormErrors = Partial<Record<keyof HostForm, string>>;

export function validateHostForm(form: HostForm): HostFormErrors {
  const errors: HostFormErrors = {};
  if (!isHostAddress(form.address)) errors.address = "Invalid IP address or domain";
  if (!Number.isInteger(form.port) || form.port < 0 || form.port > 65535) errors.port = "Port must be between 0 and 65535";
  if (form.authMode === "password" && !form.password) errors.password = "Password is required";
  if (form.authMode === "key" && !form.sshKey) errors.sshKey = "SSH key is required";
  return errors;
}
