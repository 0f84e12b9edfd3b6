#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>

// What the export tests set on and read from a table file besides its
// content: extended attributes, and an access ACL in the kernel's own form
// (setfacl's tools are not needed).

// An extended attribute's value, or "none".
inline std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "none" : std::string(value, static_cast<std::size_t>(size));
}

// Owner rw, the user `denied` nothing, owning group r, mask r, others r.
inline std::string AclDenying(uid_t denied) {
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 0, denied}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& entry : entries) acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return acl;
}
