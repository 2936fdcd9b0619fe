import { describe, expect, it } from "vitest";
import { isHostAddress, NEW_HOST_FORM, validateHostForm } from "./host-form";

describe("host form", () => {
  it.each([
    ["10.0.0.5", true],
    ["0.0.0.0", true],
    ["10.0.0.300", false],
    ["localhost", false],
    ["myserver", false],
    ["::1", false],
    ["fe80::1", false],
    ["web-01.example.com", true],
    ["box.example.c0m", false],
  ])("address %s accepted: %s", (address, ok) => expect(isHostAddress(address)).toBe(ok));

  it("asks for the secret of the chosen method and takes port 0", () => {
    expect(validateHostForm({ ...NEW_HOST_FORM, address: "10.0.0.5", port: 0 })).toEqual({ password: "Password is required" });
    expect(validateHostForm({ ...NEW_HOST_FORM, address: "10.0.0.5", authMode: "key", password: "x" })).toEqual({ sshKey: "SSH key is required" });
    expect(validateHostForm({ ...NEW_HOST_FORM, address: "nope", password: "x" })).toEqual({ address: "Invalid IP address or domain" });
  });
});
