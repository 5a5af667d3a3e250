#pragma once

// What a lab of network namespaces is built with: ip commands on namespaces
// and devices whose names carry the lab's own prefix, run one after another.
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrelon::test {

class NetnsCommands {
 public:
  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }
  std::string Name(const std::string& part) const { return prefix_ + part; }

 protected:
  explicit NetnsCommands(std::string prefix) : prefix_(std::move(prefix)) {}

  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Ready once every command has run; else why not, naming the first that failed.
  void RunSetup(const std::vector<std::string>& commands) {
    for (const std::string& command : commands)
      if (!Run(command)) {
        why_ = "cannot set up the test network: " + command;
        return;
      }
    ready_ = true;
  }
  // An "ip ..." command run in one of the lab's namespaces.
  std::string In(const std::string& part, const std::string& command) const {
    return "ip -n " + Name(part) + " " + command.substr(3);
  }
  std::string Up(const std::string& part, const std::string& device) const {
    return In(part, "ip link set " + device + " up") + " && " + In(part, "ip link set lo up");
  }
  // A veth pair between two namespaces, named devA and devB there.
  std::string Link(const std::string& a, const std::string& devA, const std::string& b,
                   const std::string& devB) const {
    return "ip link add " + prefix_ + devA + " netns " + Name(a) + " type veth peer name " +
           prefix_ + devB + " netns " + Name(b) + " && " +
           In(a, "ip link set " + prefix_ + devA + " name " + devA) + " && " +
           In(b, "ip link set " + prefix_ + devB + " name " + devB);
  }
  std::string Sysctl(const std::string& part, const std::string& key,
                     const std::string& value) const {
    return "ip netns exec " + Name(part) + " sh -c 'echo " + value + " > /proc/sys/" + key + "'";
  }

  std::string prefix_;
  std::string why_;

 private:
  bool ready_ = false;
};

}  // namespace kestrelon::test
