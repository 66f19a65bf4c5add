#pragma once

// What the genre picker asks of the window that holds it: a window that closes itself when it
// loses the activation stays open while its UpdatingTag is True. The picker sets it before its
// drop-down list takes the activation and never clears it; the window clears it on its next
// activation. A window without this interface is told nothing.
class UpdatingTagHost {
public:
    virtual ~UpdatingTagHost() = default;

    virtual bool UpdatingTag() const = 0;
    virtual void setUpdatingTag(bool updating) = 0;
};
