// What the member surfaces take from other areas: the full profile view.
// Until that area installs itself, opening it only says so in the console.
export interface MemberViewServices {
  openFullProfile: (userId: string, serverId: string) => void;
}

let services: MemberViewServices = {
  openFullProfile: (userId) => console.info('[servers] full profile not wired yet', userId),
};

export function configureMemberViews(overrides: Partial<MemberViewServices>): void {
  services = { ...services, ...overrides };
}

export function memberViewServices(): MemberViewServices {
  return services;
}
