import { describe, expect, it } from "vitest";

import { startProfile } from "../../src/startProfile";

describe("the profile the window was started on", () => {
  it.each([
    ["", null],
    ["#", null],
    ["#profile=", null],
    ["#other=x", null],
    ["#profile=demo-webservice", "demo-webservice"],
    // As the window escapes it: one value, decoded back whole.
    ["#profile=a%26b%3Dc%20%23d%2F%C3%A9%2B", "a&b=c #d/é+"],
  ])("%j gives %j", (hash, expected) => {
    expect(startProfile(hash)).toBe(expected);
  });
});
